/*
 * Builds deterministic YAML configuration text of about target_bytes by appending numbered service
 * entries after a fixed header. Each field cycles through values using a different modulus of the
 * index, so entries vary without any randomness.
 */
#include "config_text.h"

namespace vesk_bench {

std::string config_text(size_t target_bytes) {
  std::string out;
  out.reserve(target_bytes + 4096);
  out += "# generated service configuration\nversion: 3\nservices:\n";
  // Size is checked only before each service, so the text ends on a whole entry and can run past
  // the target by up to one entry. A target no larger than the header yields the header alone.
  for (unsigned i = 0; out.size() < target_bytes; ++i) {
    std::string n = std::to_string(i);
    out += "  service-" + n + ":\n";
    out += "    image: \"registry.example.com/team/app-" + n + ":1." + std::to_string(i % 17) +
           "\"\n";
    out += "    replicas: " + std::to_string(i % 5 + 1) + "\n";
    out += "    enabled: " + std::string(i % 3 ? "true" : "false") + "\n";
    out += "    # ports exposed to the mesh\n";
    out += "    ports:\n";
    out += "      - name: http\n        port: " + std::to_string(8000 + i % 1000) + "\n";
    out += "      - name: metrics\n        port: " + std::to_string(9000 + i % 1000) + "\n";
    out += "    env:\n";
    out += "      LOG_LEVEL: info\n";
    out += "      REGION: 'eu-west-" + std::to_string(i % 3) + "'\n";
    out += "      TIMEOUT_MS: " + std::to_string(250 * (i % 8 + 1)) + "  # per request\n";
    out += "    labels: {tier: backend, owner: team-" + std::to_string(i % 11) + "}\n";
    out += "    hosts: [alpha.internal, beta.internal, gamma.internal]\n";
    out += "    description: >\n      Service number " + n +
           " handles requests for\n      the example workload.\n";
  }
  return out;
}

}  // namespace vesk_bench
