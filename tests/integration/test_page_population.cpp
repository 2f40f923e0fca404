#include "platform/page_population.h"

#include <QByteArray>
#include <QTest>

#include <sys/mman.h>

using namespace ostreva;

class TestPagePopulation : public QObject {
    Q_OBJECT
private slots:
    // Populating must never change what the memory holds, whatever the range: written pages,
    // a range that starts and ends inside a page, and pages of a fresh mapping nobody touched.
    void contentsStayAsTheyAre() {
        const qsizetype page = 4096;
        QByteArray heap(5 * page, Qt::Uninitialized);
        for (qsizetype i = 0; i < heap.size(); ++i)
            heap[i] = char(i * 7 + 3);
        const QByteArray before = heap;
        populatePages(heap.constData() + 100, heap.size() - 300);
        populatePages(heap.constData(), heap.size());
        QCOMPARE(heap, before);

        const size_t size = 8 * page;
        void* fresh = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        QVERIFY(fresh != MAP_FAILED);
        populatePages(fresh, qsizetype(size));
        const auto* bytes = static_cast<const unsigned char*>(fresh);
        QCOMPARE(std::count(bytes, bytes + size, 0), qsizetype(size));
        munmap(fresh, size);
    }

    // Nothing to do, and nothing done: no range, and memory that cannot be written.
    void emptyAndReadOnlyRangesAreLeftAlone() {
        populatePages(nullptr, 4096);
        QByteArray one("x");
        populatePages(one.constData(), 0);
        QCOMPARE(one, QByteArray("x"));

        const size_t size = 2 * 4096;
        void* readOnly = mmap(nullptr, size, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        QVERIFY(readOnly != MAP_FAILED);
        populatePages(readOnly, qsizetype(size)); // refused by the system: no crash, no change
        QCOMPARE(static_cast<const char*>(readOnly)[0], char(0));
        munmap(readOnly, size);
    }
};

QTEST_GUILESS_MAIN(TestPagePopulation)
#include "test_page_population.moc"
