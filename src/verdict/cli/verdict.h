// xslvalidate-verdict: runs the stylesheets over the document as
// xslvalidate does, reads each report it just wrote and says whether the
// document is accepted.
#ifndef XSLVALIDATE_VERDICT_CLI_VERDICT_H_
#define XSLVALIDATE_VERDICT_CLI_VERDICT_H_

#include <string>
#include <vector>

#include "verdict/result/statuses.h"

// Runs the command on `arguments` (the program name first, then options,
// the document and one or more stylesheets). Writes the findings and the
// verdict to standard output, errors to standard error. Returns one of
// VerdictStatus.
int runVerdict(const std::vector<std::u16string>& arguments);

#endif  // XSLVALIDATE_VERDICT_CLI_VERDICT_H_
