/*
 * Strips the local-page base from targets of the program's own documents and leaves every other
 * target as it came.
 */
#include "platform/HtmlTargets.h"

std::string TargetAsWritten(std::string_view uri, bool localDocument) {
    if (localDocument && uri.size() > kLocalPageBase.size() && uri.starts_with(kLocalPageBase))
        uri.remove_prefix(kLocalPageBase.size());
    return std::string(uri);
}
