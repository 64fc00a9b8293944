// Text from outside (file names, server messages, error texts) put into rich text: labels,
// message boxes and HTML mail bodies show it as text, never as markup.
#pragma once

#include <string>
#include <string_view>

namespace plimora {

// "&", "<", ">", '"' and "'" as entities; everything else unchanged.
std::string html_escape(std::string_view text);

}  // namespace plimora
