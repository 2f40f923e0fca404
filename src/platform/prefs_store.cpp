/*
 * Keeps preferences in memory as typed values and mirrors them to one JSON file. load() puts an
 * entry into m_values when it fits a PrefValue, otherwise into m_foreign as raw JSON, and a key
 * belongs in one of the two maps at a time. setValue() and remove() change the maps first, then
 * save() rewrites the whole file from both; when that write fails they put the maps back. With an
 * empty m_path the store works in memory alone.
 */
#include "platform/prefs_store.h"

#include "core/json.h"
#include "core/log.h"
#include "platform/checked_save_file.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>
#include <QStringDecoder>

namespace ostreva {

namespace {

// The number's spelling decides its type: 2 becomes a qint64, 2.0 a double. null and objects have
// no PrefValue form and give nullopt, which load() treats as foreign.
std::optional<PrefValue> fromJsonValue(const Json& j) {
    if (j.is_string())
        return PrefValue(jsonString(j));
    if (j.is_boolean())
        return PrefValue(j.get<bool>());
    if (j.is_number_integer())
        return PrefValue(qint64(j.get<long long>()));
    if (j.is_number_float())
        return PrefValue(j.get<double>());
    if (j.is_array()) {
        QStringList list;
        // One element that is not a string rejects the whole list: ["a", 1] stays foreign and is
        // written back intact, where a shortened list would lose the 1.
        for (const auto& e : j) {
            if (!e.is_string())
                return std::nullopt;
            list << jsonString(e);
        }
        return PrefValue(list);
    }
    return std::nullopt;
}

Json toJsonValue(const PrefValue& v) {
    return std::visit(
        [](const auto& x) -> Json {
            using T = std::decay_t<decltype(x)>;
            if constexpr (std::is_same_v<T, QString>) {
                return toStd(x);
            } else if constexpr (std::is_same_v<T, QStringList>) {
                Json a = Json::array();
                for (const auto& s : x)
                    a.push_back(toStd(s));
                return a;
            } else {
                return x;
            }
        },
        v);
}

} // namespace

// Returns a store even when the file is absent or unreadable; it then starts without values.
std::unique_ptr<PrefsStore> PrefsStore::openFile(const QString& path) {
    std::unique_ptr<PrefsStore> store(new PrefsStore);
    store->m_path = path;
    store->load();
    return store;
}

std::unique_ptr<PrefsStore> PrefsStore::inMemory() {
    return std::unique_ptr<PrefsStore>(new PrefsStore);
}

// Qt builds this folder from the application and organization names, so they must be set before
// the call.
QString PrefsStore::defaultPath() {
    return QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation) +
           QStringLiteral("/preferences.json");
}

namespace {

// keepOriginalCopy() finds earlier copies by the ".unreadable-" part, so its pattern and this text
// must change together.
QString timeSuffix() {
    return QStringLiteral(".unreadable-") +
           QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMdd-HHmmss"));
}

QByteArray readWhole(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

void PrefsStore::load() {
    QFile file(m_path);
    if (!file.exists())
        return;
    QString problem;
    if (!file.open(QIODevice::ReadOnly)) {
        problem = file.errorString();
    } else {
        QByteArray bytes = file.readAll();
        file.close();
        // A byte that is not UTF-8 (a name typed in another charset) costs that character, not
        // the whole file.
        QStringDecoder utf8(QStringDecoder::Utf8);
        // The decoder puts U+FFFD in place of invalid bytes. Storing the result in a QString runs
        // the decoding, so hasError() is asked only after this line.
        const QString decoded = utf8(bytes);
        const bool repaired = utf8.hasError();
        if (repaired)
            bytes = decoded.toUtf8();
        QString readError;
        // A failed parse becomes a discarded value, which is not an object either, so both
        // failures leave through the code below. is_discarded() then tells them apart: broken
        // syntax reports readError, while a valid [1] reports "not a JSON object".
        const Json doc = readJson(bytes, &readError).value_or(Json(Json::value_t::discarded));
        if (doc.is_object()) {
            for (auto it = doc.begin(); it != doc.end(); ++it) {
                if (auto v = fromJsonValue(it.value()))
                    m_values.insert_or_assign(fromStd(it.key()), std::move(*v));
                else
                    m_foreign.insert_or_assign(fromStd(it.key()), it.value());
            }
            // Only a repaired file that parsed needs a copy: otherwise the rename below sets the
            // original bytes aside.
            if (repaired)
                keepOriginalCopy();
            return;
        }
        problem = doc.is_discarded() ? readError : QStringLiteral("not a JSON object");
    }
    // Keep the unreadable file for the user, never overwrite it silently.
    m_setAside = m_path + timeSuffix();
    if (!QFile::rename(m_path, m_setAside))
        m_setAside.clear();
    qCWarning(lcStore).noquote() << QStringLiteral("[PrefsStore] Could not read ") + m_path +
                                        QStringLiteral(" (") + problem + QStringLiteral("); kept as ") +
                                        (m_setAside.isEmpty() ? QStringLiteral("is") : m_setAside) +
                                        QStringLiteral(", starting with defaults.");
}

void PrefsStore::keepOriginalCopy() {
    // The file stays in place until the next write; one copy of these exact bytes is enough,
    // however many starts read them.
    const QFileInfo info(m_path);
    const QByteArray original = readWhole(m_path);
    const QDir dir = info.absoluteDir();
    for (const QFileInfo& kept :
         dir.entryInfoList({info.fileName() + QStringLiteral(".unreadable-*")}, QDir::Files)) {
        // Comparing sizes first spares reading copies that cannot match.
        if (kept.size() == original.size() && readWhole(kept.filePath()) == original) {
            m_originalCopy = kept.filePath();
            break;
        }
    }
    QString copyError;
    if (m_originalCopy.isEmpty()) {
        const QString copy = m_path + timeSuffix();
        QFile source(m_path);
        if (source.copy(copy))
            m_originalCopy = copy;
        else
            copyError = source.errorString();
    }
    qCWarning(lcStore).noquote()
        << QStringLiteral("[PrefsStore] ") + m_path +
               QStringLiteral(" has bytes that are not UTF-8; read with them replaced by U+FFFD, ") +
               (m_originalCopy.isEmpty()
                    ? QStringLiteral("no copy of the original could be kept (") + copyError +
                          QStringLiteral(").")
                    : QStringLiteral("the original kept as ") + m_originalCopy + QStringLiteral("."));
}

// A key held in m_foreign also gives nullopt, though the file has an entry for it.
std::optional<PrefValue> PrefsStore::value(const QString& key) const {
    auto it = m_values.find(key);
    if (it == m_values.end())
        return std::nullopt;
    return it->second;
}

WriteResult PrefsStore::setValue(const QString& key, PrefValue v) {
    auto it = m_values.find(key);
    if (it != m_values.end() && it->second == v)
        return {};
    // Kept to put back when the file cannot be written: memory stays what the disk holds.
    std::optional<PrefValue> before;
    if (it != m_values.end())
        before = it->second;
    std::optional<Json> foreignBefore;
    // The key must leave m_foreign when it gets a typed value. If it stayed, the merge in save()
    // would write the foreign entry after the typed one, and the old value would win.
    if (auto f = m_foreign.find(key); f != m_foreign.end()) {
        foreignBefore = std::move(f->second);
        m_foreign.erase(f);
    }
    m_values[key] = std::move(v);
    WriteResult result = save();
    if (!result) {
        if (before)
            m_values[key] = std::move(*before);
        else
            m_values.erase(key);
        if (foreignBefore)
            m_foreign.emplace(key, std::move(*foreignBefore));
    }
    return result;
}

// Removes foreign entries too, so a key that value() does not report can still be deleted from the
// file. A key in neither map causes no write.
WriteResult PrefsStore::remove(const QString& key) {
    auto it = m_values.find(key);
    auto f = m_foreign.find(key);
    if (it == m_values.end() && f == m_foreign.end())
        return {};
    std::optional<PrefValue> before;
    if (it != m_values.end()) {
        before = std::move(it->second);
        m_values.erase(it);
    }
    std::optional<Json> foreignBefore;
    if (f != m_foreign.end()) {
        foreignBefore = std::move(f->second);
        m_foreign.erase(f);
    }
    WriteResult result = save();
    if (!result) {
        if (before)
            m_values.emplace(key, std::move(*before));
        if (foreignBefore)
            m_foreign.emplace(key, std::move(*foreignBefore));
    }
    return result;
}

QString PrefsStore::keepUnreadableCopy(const QString& key, const QString& text, WriteResult* failure) const {
    if (m_path.isEmpty())
        return {};
    const QString copy =
        QFileInfo(m_path).absolutePath() + QLatin1Char('/') + key + timeSuffix() + QStringLiteral(".txt");
    CheckedSaveFile file(copy);
    file.open();
    file.write(text.toUtf8());
    // The outcome is judged here alone, not after open() or write(). `failure` is filled only when
    // this commit fails; a store without a path returns an empty string and leaves it untouched.
    const WriteResult result = file.commit();
    if (result)
        return copy;
    if (failure)
        *failure = result;
    qCWarning(lcStore).noquote() << QStringLiteral("[PrefsStore] Could not write ") + copy +
                                        QStringLiteral(": ") + file.errorText();
    return {};
}

WriteResult PrefsStore::save() {
    if (m_path.isEmpty())
        return {};
    // Every value in key order, the known ones and the ones kept as they were read.
    std::map<QString, const Json*> foreign;
    // The std::map sorts the foreign keys for the merge below. It points into m_foreign, which
    // must not change until the document is built.
    for (const auto& [k, j] : m_foreign)
        foreign.emplace(k, &j);
    Json doc = Json::object();
    auto f = foreign.begin();
    for (const auto& [k, v] : m_values) {
        // Merges two sorted sequences, so m_values must iterate in ascending key order. With known
        // keys a and c and foreign b, reaching c first writes b, giving a, b, c.
        for (; f != foreign.end() && f->first < k; ++f)
            doc[toStd(f->first)] = *f->second;
        doc[toStd(k)] = toJsonValue(v);
    }
    for (; f != foreign.end(); ++f)
        doc[toStd(f->first)] = *f->second;
    // The replace handler turns invalid UTF-8 into U+FFFD, where the default one would throw.
    // Passing false leaves non-ASCII characters readable instead of escaping them.
    std::string text = doc.dump(2, ' ', false, Json::error_handler_t::replace);
    text += '\n';

    QDir().mkpath(QFileInfo(m_path).absolutePath());
    CheckedSaveFile file(m_path);
    // The hook runs only when the data was written in full, just before the commit. commit() is
    // called in either case, and its result is what callers roll back on.
    if (file.open() && file.write(text.data(), qint64(text.size())) && m_beforeCommit)
        m_beforeCommit();
    const WriteResult result = file.commit();
    m_lastWriteOk = result.ok;
    if (!result)
        qCWarning(lcStore).noquote() << QStringLiteral("[PrefsStore] Could not write ") + m_path +
                                            QStringLiteral(": ") + file.errorText() +
                                            QStringLiteral("; the file is left as it was.");
    return result;
}

} // namespace ostreva
