// Start-up of the jQuery, jQuery plug-in, jQuery UI and Ext JS models: their classes in the library
// registry and the helpers of "jQuery.js" and "Ext.js" in the data folder.
#pragma once

namespace orvik {

// Safe to call more than once.
void RegisterJQueryAndExtJsModels();

}  // namespace orvik
