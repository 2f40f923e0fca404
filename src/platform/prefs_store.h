#pragma once

#include "core/pref_keys.h"
#include "core/pref_value.h"

#include <QString>
#include <functional>
#include <map>
#include <memory>
#include <optional>

namespace ostreva {

// The persistent key/value preference store. Values keep the type they were written with
// (text, bool, whole number, number, list of text). The file form is one JSON object; every
// write replaces the whole file atomically (temporary file, then rename), so a crash leaves
// either the old or the new file. A file that does not parse is renamed aside and kept.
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
    void setValue(const QString& key, PrefValue v);
    void remove(const QString& key);

    // Typed access: a value stored with another type reads as absent.
    template <typename T> std::optional<T> get(PrefKey<T> key) const {
        auto v = value(key.qname());
        if (!v)
            return std::nullopt;
        if (auto p = std::get_if<T>(&*v))
            return *p;
        return std::nullopt;
    }
    template <typename T> void set(PrefKey<T> key, T v) { setValue(key.qname(), PrefValue(std::move(v))); }
    template <typename T> void remove(PrefKey<T> key) { remove(key.qname()); }

    QString filePath() const { return m_path; }
    // Whether the last write reached the disk (always true in memory).
    bool lastWriteOk() const { return m_lastWriteOk; }
    // Where a file that did not parse was moved to at open, else empty.
    QString setAsidePath() const { return m_setAside; }

    // Saves `text` in a file of its own beside the store's file, named after `key`, so that a
    // stored value no reader could decode survives being replaced. Returns the file's path, or
    // an empty text for a store in memory or when the file could not be written.
    QString keepUnreadableCopy(const QString& key, const QString& text) const;

    // Runs after the temporary file is written and before it replaces the file (crash tests).
    void setBeforeCommitHook(std::function<void()> hook) { m_beforeCommit = std::move(hook); }

private:
    PrefsStore() = default;
    void load();
    void save();

    QString m_path; // empty: in memory
    std::map<QString, PrefValue> m_values;
    bool m_lastWriteOk = true;
    QString m_setAside;
    std::function<void()> m_beforeCommit;
};

} // namespace ostreva
