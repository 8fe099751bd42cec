/*
 * Assembles the framework's page script and the opener plugin from the script texts in
 * gtk_page_scripts.hpp.
 */
#include "platform/gtk/page_scripts.hpp"

#include "gtk_page_scripts.hpp"

namespace platform::gtk {

std::string framework_page_script() {
    std::string script(scripts::events_hub);
    // The newline keeps a trailing line comment in the first script from swallowing the second.
    script += '\n';
    script += scripts::framework;
    return script;
}

Plugin opener_plugin(bool click_interception) {
    Plugin plugin{"opener", {}};
    if (click_interception)
        plugin.page_scripts.emplace_back(scripts::click_interception);
    return plugin;
}

} // namespace platform::gtk
