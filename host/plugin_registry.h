#pragma once

#include <QString>
#include <QStringList>

#include <map>

class QQmlEngine;

namespace quorvel {
class Messenger;
}

namespace quorvel {

// What a plug-in receives to register itself: its key, the UI engine the
// application runs in and the messenger its channels go through.
class PluginRegistrar {
public:
    PluginRegistrar(QString key, QQmlEngine& engine, Messenger& messenger)
        : m_key(std::move(key)), m_engine(engine), m_messenger(messenger)
    {
    }
    const QString& key() const { return m_key; }
    QQmlEngine& engine() const { return m_engine; }
    Messenger& messenger() const { return m_messenger; }

private:
    QString m_key;
    QQmlEngine& m_engine;
    Messenger& m_messenger;
};

// Hands out one registrar per plug-in key, in registration order.
class PluginRegistry {
public:
    PluginRegistry(QQmlEngine& engine, Messenger& messenger) : m_engine(engine), m_messenger(messenger) {}

    // Throws std::logic_error when the key was handed out already: every
    // plug-in registers once per process.
    PluginRegistrar& registrarForPlugin(const QString& key);
    const QStringList& registeredKeys() const { return m_order; }

private:
    QQmlEngine& m_engine;
    Messenger& m_messenger;
    std::map<QString, PluginRegistrar> m_registrars;
    QStringList m_order;
};

// Registers the plug-ins this build carries, in their fixed order.
void registerGeneratedPlugins(PluginRegistry& registry);

} // namespace quorvel
