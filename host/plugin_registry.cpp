#include "plugin_registry.h"

#include "mirelune_plugin.h"

#include <QDebug>

#include <stdexcept>

// The capture plug-in's library, linked into the host.
extern "C" const char* mirelune_plugin_key();

namespace quorvel {
namespace {

void registerMirelunePlugin(PluginRegistrar& registrar)
{
    mirelune::MirelunePlugin::registerWith(registrar.messenger());
    qInfo().noquote() << "[Host] Registered plug-in" << registrar.key();
}

} // namespace

PluginRegistrar& PluginRegistry::registrarForPlugin(const QString& key)
{
    if (m_registrars.count(key))
        throw std::logic_error(("Plug-in registered twice: " + key).toStdString());
    m_order.append(key);
    return m_registrars.emplace(key, PluginRegistrar(key, m_engine, m_messenger)).first->second;
}

void registerGeneratedPlugins(PluginRegistry& registry)
{
    // Of the platform plug-ins the desktop build of other systems registers,
    // only the screen-capture plug-in is a plug-in here; the rest are Qt
    // modules and libraries the application library uses directly.
    registerMirelunePlugin(registry.registrarForPlugin(QString::fromLatin1(mirelune_plugin_key())));
}

} // namespace quorvel
