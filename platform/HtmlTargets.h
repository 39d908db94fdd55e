// How a target that the HTML view reports is turned back into the text the page wrote.
#pragma once

#include <string>
#include <string_view>

// The base against which the program's own documents resolve relative targets.
inline constexpr std::string_view kLocalPageBase = "file:///";

// A target of a program-written document resolved against kLocalPageBase ("file:///favlistRename?
// oldurl=a") is handed on without that base ("favlistRename?oldurl=a"); other targets unchanged.
std::string TargetAsWritten(std::string_view uri, bool localDocument);
