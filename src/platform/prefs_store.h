#pragma once

#include "core/json.h"
#include "core/pref_keys.h"
#include "core/pref_value.h"
#include "core/write_result.h"

#include <QString>
#include <functional>
#include <map>
#include <memory>
#include <optional>

namespace ostreva {

// The persistent key/value preference store. Values keep the type they were written with
// (text, bool, whole number, number, list of text). The file form is one JSON object; every
// write replaces the whole file atomically (temporary file, then rename), so a crash leaves
// either the old or the new file, and a write that fails (a full disk) leaves the old file and
// the values as they were and says why. A file that does not parse is renamed aside and kept.
// A stored value of another type (an object, a list of numbers) is no value to the readers but
// is kept and written back unchanged. Bytes that are not UTF-8 are read as U+FFFD, with a copy
// of the original file kept beside it.
class PrefsStore {
public:
    // The store backed by `path` (created on the first write).
    static std::unique_ptr<PrefsStore> openFile(const QString& path);
    // A store that lives in memory only, for tests.
    static std::unique_ptr<PrefsStore> inMemory();
    // <application config folder>/preferences.json
    static QString defaultPath();

    std::optional<PrefValue> value(const QString& key) const;
    bool contains(const QString& key) const { return m_values.count(key) != 0; }
    // Both write the file at once; on failure nothing changed, in memory or on disk.
    WriteResult setValue(const QString& key, PrefValue v);
    WriteResult remove(const QString& key);

    // Typed access: a value stored with another type reads as absent.
    template <typename T> std::optional<T> get(PrefKey<T> key) const {
        auto v = value(key.qname());
        if (!v)
            return std::nullopt;
        if (auto p = std::get_if<T>(&*v))
            return *p;
        return std::nullopt;
    }
    // The stored value, or the key's default when it is absent or stored with another type.
    template <typename T> T read(PrefKey<T> key) const { return get(key).value_or(key.defaultValue()); }
    template <typename T> WriteResult set(PrefKey<T> key, T v) {
        return setValue(key.qname(), PrefValue(std::move(v)));
    }
    template <typename T> WriteResult remove(PrefKey<T> key) { return remove(key.qname()); }

    QString filePath() const { return m_path; }
    // Whether the last write reached the disk (always true in memory).
    bool lastWriteOk() const { return m_lastWriteOk; }
    // Where a file that did not parse was moved to at open, else empty.
    QString setAsidePath() const { return m_setAside; }
    // Where a copy of a file with bytes that are not UTF-8 was kept at open, else empty.
    QString originalCopyPath() const { return m_originalCopy; }

    // Saves `text` in a file of its own beside the store's file, named after `key`, so that a
    // stored value no reader could decode survives being replaced. Returns the file's path, or
    // an empty text for a store in memory or when the file could not be written (`failure`,
    // when given, then says why).
    QString keepUnreadableCopy(const QString& key, const QString& text, WriteResult* failure = nullptr) const;

    // Runs after the temporary file is written and before it replaces the file (crash tests).
    void setBeforeCommitHook(std::function<void()> hook) { m_beforeCommit = std::move(hook); }

private:
    PrefsStore() = default;
    void load();
    void keepOriginalCopy();
    WriteResult save();

    QString m_path; // empty: in memory
    std::map<QString, PrefValue> m_values;
    // Values read that are none of the known types, written back as they were read.
    std::map<QString, Json> m_foreign;
    bool m_lastWriteOk = true;
    QString m_setAside;
    QString m_originalCopy;
    std::function<void()> m_beforeCommit;
};

} // namespace ostreva
