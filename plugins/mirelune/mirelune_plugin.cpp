// The key under which the host registers the capture plug-in.
extern "C" __attribute__((visibility("default"))) const char* mirelune_plugin_key()
{
    return "MirelunePlugin";
}
