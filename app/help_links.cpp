#include "app/help_links.h"

#include "service/config_secure.h"

namespace plimora {

namespace {

QString setting(const char* key) {
  try {
    return QString::fromStdString(config_secure::get_config_value(key));
  } catch (const std::exception&) {
    return {};
  }
}

}  // namespace

QString help_base_url() { return setting(kHelpUrlKey); }
QString website_url() { return setting(kHomeUrlKey); }
QString community_url() { return setting(kCommunityUrlKey); }

QString help_article_url(int article) { return help_base_url() + "/" + QString::number(article); }

const std::vector<std::pair<const char*, int>>& help_label_articles() {
  static const std::vector<std::pair<const char*, int>> table = {
      {"label_116", 129}, {"label_117", 138}, {"label_14", 139}, {"label_7", 140},   {"label_94", 141},
      {"label_97", 142},  {"label_112", 142}, {"label_95", 143}, {"label_96", 144},  {"label_98", 145},
      {"label_99", 145},  {"label_100", 145}, {"label_90", 146}, {"label_101", 147}, {"label_105", 148},
      {"label_108", 148}, {"label_74", 149},  {"label_88", 149}, {"label_89", 150},  {"label_107", 151},
      {"label_110", 152}, {"label_91", 153},  {"label_92", 153}, {"label_93", 153},  {"label_15", 155},
      {"label_119", 161},
  };
  return table;
}

}  // namespace plimora
