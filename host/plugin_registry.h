#pragma once

#include <QString>
#include <QStringList>

#include <map>

class QQmlEngine;

namespace quorvel {

// What a plug-in receives to register itself: its key and the UI engine
// the application runs in.
class PluginRegistrar {
public:
    PluginRegistrar(QString key, QQmlEngine& engine) : m_key(std::move(key)), m_engine(engine) {}
    const QString& key() const { return m_key; }
    QQmlEngine& engine() const { return m_engine; }

private:
    QString m_key;
    QQmlEngine& m_engine;
};

// Hands out one registrar per plug-in key, in registration order.
class PluginRegistry {
public:
    explicit PluginRegistry(QQmlEngine& engine) : m_engine(engine) {}

    // Throws std::logic_error when the key was handed out already: every
    // plug-in registers once per process.
    PluginRegistrar& registrarForPlugin(const QString& key);
    const QStringList& registeredKeys() const { return m_order; }

private:
    QQmlEngine& m_engine;
    std::map<QString, PluginRegistrar> m_registrars;
    QStringList m_order;
};

// Registers the plug-ins this build carries, in their fixed order.
void registerGeneratedPlugins(PluginRegistry& registry);

} // namespace quorvel
