#include "shell/menu/LocalPages.h"

#include <algorithm>

#include "base/TextEscapes.h"
#include "resources/EmbeddedResources.h"

std::string BlankPage() {
    return "<html><style>body{background-color: #000;}</style><body></body></html>";
}

std::string FileAddress(const std::string& path) { return "file://" + PercentEncode(path, true); }

std::string BufferingPage(const std::string& imagesFolder) {
    return "<html><style type=\"text/css\">body{background-color: #000;}"
           "#myoutercontainer { position:relative; }"
           "#myinnercontainer { position:absolute; top:50%; }"
           "#progress{color:#c0c0c0;font-family:sans-serif;font-size:small}</style><body>"
           "<div id=\"myoutercontainer\"><div id=\"myinnercontainer\"><p align=center><img src=\"" +
           FileAddress(imagesFolder + "buff.gif") +
           // The line stays empty until the player reports: a percentage nothing updates misleads.
           "\"></p><p align=center id=\"progress\" role=\"status\"></p></div></div></body></html>";
}

std::string BufferingProgressText(const std::string& stage, int percent) {
    // The percentage is clamped: ("Loading", 140) gives "Loading 100%" and ("Buffering", -5) gives
    // "Buffering 0%".
    return stage + " " + std::to_string(std::clamp(percent, 0, 100)) + "%";
}

std::string BufferingProgressScript(const std::string& stage, int percent) {
    std::string text;
    // Dropping quotes, backslashes and '<' keeps the text from ending the script's single-quoted
    // string; a stage "It's" shows as "Its".
    for (char c : BufferingProgressText(stage, percent))
        if (c != '\'' && c != '\\' && c != '<') text += c;
    // The if(p) guard leaves a page without the progress line untouched.
    return "(function(){var p=document.getElementById('progress');if(p)p.textContent='" + text +
           "';})()";
}

std::string TermsOfServicePage() { return std::string(EmbeddedResource("terms.html")); }
