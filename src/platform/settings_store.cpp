#include "platform/settings_store.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>

namespace quillon {

namespace {

// Value names are plain words ("QLNX", "DefaultFont.Name"); a key is a group
// path. Empty parts would make QSettings address the wrong level.
QString fullName(const QString& key, const QString& name) {
    return key + QLatin1Char('/') + name;
}

}  // namespace

IniSettingsStore::IniSettingsStore(const QString& path) : m_path(path) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    m_settings = std::make_unique<QSettings>(path, QSettings::IniFormat);
    if (m_settings->status() == QSettings::FormatError) {
        // Keep the user's file for inspection instead of overwriting it.
        m_settings.reset();
        m_setAside = path + QStringLiteral(".malformed");
        QFile::remove(m_setAside);
        if (!QFile::rename(path, m_setAside)) m_setAside.clear();
        m_settings = std::make_unique<QSettings>(path, QSettings::IniFormat);
    }
}

IniSettingsStore::~IniSettingsStore() = default;

QString IniSettingsStore::defaultPath() {
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
           QStringLiteral("/Orvalen/Quillon.ini");
}

QString IniSettingsStore::value(const QString& key, const QString& name) const {
    const QVariant v = m_settings->value(fullName(key, name));
    // An unquoted value with commas, edited by hand, comes back as a list.
    if (v.typeId() == QMetaType::QStringList) return v.toStringList().join(QStringLiteral(", "));
    return v.toString();
}

bool IniSettingsStore::commit() {
    m_settings->sync();
    return m_settings->status() == QSettings::NoError;
}

bool IniSettingsStore::setValue(const QString& key, const QString& name, const QString& v) {
    m_settings->setValue(fullName(key, name), v);
    return commit();
}

bool IniSettingsStore::hasKey(const QString& key) const {
    m_settings->beginGroup(key);
    const bool found = !m_settings->allKeys().isEmpty();
    m_settings->endGroup();
    return found;
}

QStringList IniSettingsStore::valueNames(const QString& key) const {
    m_settings->beginGroup(key);
    const QStringList names = m_settings->childKeys();
    m_settings->endGroup();
    return names;
}

bool IniSettingsStore::removeKey(const QString& key) {
    m_settings->remove(key);
    return commit();
}

bool IniSettingsStore::removeValue(const QString& key, const QString& name) {
    m_settings->remove(fullName(key, name));
    return commit();
}

void IniSettingsStore::reload() {
    m_settings->sync();
}

}  // namespace quillon
