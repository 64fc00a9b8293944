// What a conversion takes from the service settings: the back end's host for stored results, the
// signature check of the published replacement file, and the hosts figures may come from.
#pragma once

#include "app/signed_file.h"
#include "engine/conversion_job.h"
#include "service/service_settings.h"

namespace plimora::jobs {

inline void apply_service_settings(engine::ConversionEnvironment& env, const ServiceSettings& settings) {
  env.web_host = settings.web_host;
  env.rules_check = release::detached_signature_check(settings.rules_public_key);
  env.picture_hosts = settings.figure_sources();
}

}  // namespace plimora::jobs
