#include "platform/prefs_store.h"

#include "core/json.h"
#include "core/log.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>

namespace ostreva {

namespace {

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

std::unique_ptr<PrefsStore> PrefsStore::openFile(const QString& path) {
    std::unique_ptr<PrefsStore> store(new PrefsStore);
    store->m_path = path;
    store->load();
    return store;
}

std::unique_ptr<PrefsStore> PrefsStore::inMemory() { return std::unique_ptr<PrefsStore>(new PrefsStore); }

QString PrefsStore::defaultPath() {
    return QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation) + QStringLiteral("/preferences.json");
}

void PrefsStore::load() {
    QFile file(m_path);
    if (!file.exists())
        return;
    QString problem;
    if (!file.open(QIODevice::ReadOnly)) {
        problem = file.errorString();
    } else {
        const QByteArray bytes = file.readAll();
        file.close();
        QString readError;
        const Json doc = readJson(bytes, &readError).value_or(Json(Json::value_t::discarded));
        if (doc.is_object()) {
            for (auto it = doc.begin(); it != doc.end(); ++it) {
                if (auto v = fromJsonValue(it.value()))
                    m_values.emplace(fromStd(it.key()), std::move(*v));
            }
            return;
        }
        problem = doc.is_discarded() ? readError : QStringLiteral("not a JSON object");
    }
    // Keep the unreadable file for the user, never overwrite it silently.
    m_setAside = m_path + QStringLiteral(".unreadable-") +
                 QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    if (!QFile::rename(m_path, m_setAside))
        m_setAside.clear();
    qCWarning(lcStore).noquote() << QStringLiteral("[PrefsStore] Could not read ") + m_path + QStringLiteral(" (") + problem + QStringLiteral("); kept as ") +
                                        (m_setAside.isEmpty() ? QStringLiteral("is") : m_setAside) +
                                        QStringLiteral(", starting with defaults.");
}

std::optional<PrefValue> PrefsStore::value(const QString& key) const {
    auto it = m_values.find(key);
    if (it == m_values.end())
        return std::nullopt;
    return it->second;
}

void PrefsStore::setValue(const QString& key, PrefValue v) {
    auto it = m_values.find(key);
    if (it != m_values.end() && it->second == v)
        return;
    m_values[key] = std::move(v);
    save();
}

void PrefsStore::remove(const QString& key) {
    if (m_values.erase(key))
        save();
}

QString PrefsStore::keepUnreadableCopy(const QString& key, const QString& text) const {
    if (m_path.isEmpty())
        return {};
    const QString copy = QFileInfo(m_path).absolutePath() + QLatin1Char('/') + key + QStringLiteral(".unreadable-") +
                         QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMdd-HHmmss")) +
                         QStringLiteral(".txt");
    QSaveFile file(copy);
    if (!file.open(QIODevice::WriteOnly))
        return {};
    file.write(text.toUtf8());
    return file.commit() ? copy : QString();
}

void PrefsStore::save() {
    if (m_path.isEmpty())
        return;
    Json doc = Json::object();
    for (const auto& [k, v] : m_values)
        doc[toStd(k)] = toJsonValue(v);
    const std::string text = doc.dump(2, ' ', false, Json::error_handler_t::replace);

    QDir().mkpath(QFileInfo(m_path).absolutePath());
    QSaveFile file(m_path);
    m_lastWriteOk = false;
    if (!file.open(QIODevice::WriteOnly)) {
        qCWarning(lcStore).noquote() << QStringLiteral("[PrefsStore] Could not write ") + m_path + QStringLiteral(": ") + file.errorString();
        return;
    }
    file.write(text.data(), qint64(text.size()));
    file.write("\n", 1);
    if (m_beforeCommit)
        m_beforeCommit();
    if (!file.commit()) {
        qCWarning(lcStore).noquote() << QStringLiteral("[PrefsStore] Could not write ") + m_path + QStringLiteral(": ") + file.errorString();
        return;
    }
    m_lastWriteOk = true;
}

} // namespace ostreva
