#pragma once

// Builds ESP32 application images field by field, so a test can make a good one and then spoil
// exactly one thing of it.
#include <QByteArray>
#include <QCryptographicHash>
#include <QList>
#include <QtEndian>

namespace ostreva::testsupport {

struct Esp32Image {
    struct Segment {
        quint32 loadAddress;
        QByteArray data;
    };

    quint8 magic = 0xE9;
    int segmentCount = -1; // the header's count; -1: the number of segments below
    quint16 chipId = 0x0000;
    quint8 hashAppended = 1;
    QList<Segment> segments{{0x3F400020u, QByteArray(4096, '\x5A')}, {0x400D0020u, QByteArray(1500, '\xC3')}};

    // Offsets in the built image, for tests that spoil one field.
    static constexpr int chipIdAt = 12;
    static constexpr int hashAppendedAt = 23;
    static constexpr int firstSegmentAt = 24;

    QByteArray build() const {
        QByteArray image(24, '\0');
        image[0] = char(magic);
        image[1] = char(segmentCount < 0 ? segments.size() : segmentCount);
        image[2] = char(0x02); // DIO
        image[3] = char(0x20); // 40 MHz, 4 MB
        qToLittleEndian<quint32>(0x40081000u, image.data() + 4);
        image[8] = char(0xEE); // no WP pin
        qToLittleEndian<quint16>(chipId, image.data() + chipIdAt);
        qToLittleEndian<quint16>(0xFFFF, image.data() + 17); // any chip revision
        image[hashAppendedAt] = char(hashAppended);
        quint8 checksum = 0xEF;
        for (const Segment& s : segments) {
            QByteArray head(8, '\0');
            qToLittleEndian<quint32>(s.loadAddress, head.data());
            qToLittleEndian<quint32>(quint32(s.data.size()), head.data() + 4);
            image += head + s.data;
            for (const char c : s.data)
                checksum ^= quint8(c);
        }
        image += QByteArray(15 - image.size() % 16, '\0');
        image += char(checksum);
        if (hashAppended == 1)
            image += QCryptographicHash::hash(image, QCryptographicHash::Sha256);
        return image;
    }

    // Where the checksum byte of the built image sits.
    qsizetype checksumAt() const {
        qsizetype end = firstSegmentAt;
        for (const Segment& s : segments)
            end += 8 + s.data.size();
        return end + (15 - end % 16);
    }
};

} // namespace ostreva::testsupport
