#include "shell/menu/PageName.h"

#include "base/TextEscapes.h"

std::string SpokenPageName(const std::string& title) {
    const size_t colon = title.find(':');
    if (colon == std::string::npos) return std::string();
    return title.substr(0, colon);
}

std::string RenameDocumentScript(const std::string& name) {
    // Percent-encoded, the name holds nothing but letters, digits and "-_.~%"; decoding it in the
    // page turns the UTF-8 bytes back into characters (bytes that are no UTF-8 leave it as it is).
    return "(function(){try{document.title=decodeURIComponent('" + PercentEncode(name, false) +
           "');}catch(e){}})()";
}
