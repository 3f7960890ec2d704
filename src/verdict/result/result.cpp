/*
 * Tallies findings per severity, appending an unseen severity with count one.
 */
#include "verdict/result/result.h"

void Counts::add(const std::string& severity) {
  for (auto& [name, count] : bySeverity) {
    if (name == severity) {
      ++count;
      return;
    }
  }
  bySeverity.emplace_back(severity, 1);
}
