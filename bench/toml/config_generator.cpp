/*
 * Appends to one string a fixed preamble and then numbered blocks, each a service table with three
 * routes and a user table, until the requested size is reached. The block number varies the values
 * and keeps the table names unique, since TOML refuses a table defined twice.
 */
#include "config_generator.h"

namespace ostrel::toml::bench {

std::string generate_config(std::size_t min_bytes) {
  std::string out;
  out.reserve(min_bytes + 4096);
  out +=
      "# Generated configuration for the TOML benchmark.\n"
      "# It mimics a large application config: services, routes, users.\n\n"
      "title = \"Benchmark configuration\"\n"
      "version = 3\n"
      "created = 2024-05-27T07:32:00Z\n"
      "owner = { name = \"Ops team\", email = \"ops@example.com\", on_call = true }\n\n";
  // Size is checked only between blocks, so the text ends on a whole block and may exceed the
  // minimum; a minimum the preamble already meets adds no block.
  for (std::size_t i = 0; out.size() < min_bytes; ++i) {
    std::string n = std::to_string(i);
    out += "# ---------------------------------------------------------------\n";
    out += "# Service " + n + ": settings, limits and its HTTP routes.\n";
    out += "[services.svc-" + n + "]\n";
    out += "name = \"service number " + n + "\"  # shown in the dashboard\n";
    // Both octets stay within 0 to 249: block 300 gives 10.50.100.1.
    out +=
        "host = \"10." + std::to_string(i % 250) + "." + std::to_string((i * 7) % 250) + ".1\"\n";
    out += "port = " + std::to_string(8000 + i % 1000) + "\n";
    out += "enabled = " + std::string(i % 3 == 0 ? "false" : "true") + "\n";
    out += "weight = " + std::to_string(i % 100) + ".25\n";
    out += "tags = [\"web\", \"tier-" + std::to_string(i % 4) + "\", 'literal\\path']\n";
    out += "limits = { cpu = 2.5, memory = \"512Mi\", burst = " + std::to_string(i % 50) +
           ", retry = { max = 3, backoff = 1.5e-1 } }\n";
    out += "maintenance.window = { start = 02:00:00, end = 04:30:00 }\n";
    // The day cycles through 1 to 9, so the fixed leading zero always forms a valid date.
    out += "maintenance.last = 2023-11-0" + std::to_string(1 + i % 9) + "\n";
    out +=
        "description = \"\"\"\n"
        "Handles requests for tenant " +
        n +
        ".\n"
        "Escapes: \\t tab, \\\"quotes\\\", unicode \\u00e9 and \\U0001F600.\n"
        "\"\"\"\n";
    // Triple single quotes keep backslashes raw; in a basic string \U would start a Unicode
    // escape.
    out += "notes = '''\nraw text, C:\\Users\\svc-" + n + "\\logs\n'''\n\n";
    // Routes follow the service's own keys, because a key after a [[...]] header belongs to that
    // route.
    for (int r = 0; r < 3; ++r) {
      out += "[[services.svc-" + n + ".routes]]\n";
      out += "path = \"/api/v" + std::to_string(r + 1) + "/items/" + n + "\"\n";
      out += "methods = [\n  \"GET\",\n  \"POST\", # writes\n  \"DELETE\",\n]\n";
      out += "timeout = " + std::to_string(10 + r) + ".5\n";
      out += "headers = { \"X-Tenant\" = \"" + n + "\", 'X-Trace' = true }\n\n";
    }
    out += "[users.user_" + n + "]\n";
    out += "display = \"用户 " + n + "\"\n";
    out += "roles = [ \"reader\", \"writer\" ]\n";
    out += "quota = 1_000_000\n";
    out += "mask = 0xDEAD_BEEF\n";
    out += "last_login = 2024-01-15 08:30:00.123+08:00\n\n";
  }
  return out;
}

}  // namespace ostrel::toml::bench
