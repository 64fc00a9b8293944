// Addresses of the help site, the product website and the community page (deployment settings),
// and the help articles behind the form's help labels.
#pragma once

#include <QString>
#include <utility>
#include <vector>

namespace plimora {

// Setting keys of the three addresses.
inline constexpr char kHelpUrlKey[] = "HELP_URL";
inline constexpr char kHomeUrlKey[] = "HOME_URL";
inline constexpr char kCommunityUrlKey[] = "CAFE_URL";

QString help_base_url();
QString website_url();
QString community_url();
// The help site's base address, a slash and the article number.
QString help_article_url(int article);

// Help label object name -> article number.
const std::vector<std::pair<const char*, int>>& help_label_articles();

}  // namespace plimora
