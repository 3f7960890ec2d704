// The exit statuses of xslvalidate-verdict, shared by every way it runs
// (one call, a batch, the validation service at its start).
#ifndef XSLVALIDATE_VERDICT_RESULT_STATUSES_H_
#define XSLVALIDATE_VERDICT_RESULT_STATUSES_H_

// Statuses of the command.
enum VerdictStatus {
  kAccepted = 0,    // every report read as SVRL, none rejects the document
  kRejected = 1,    // a finding rejects it, or its own fault (not XML, a
                    // DOCTYPE, empty, no scenario matches)
  kUsageError = 2,  // unknown option, too few arguments, document missing,
                    // a scenario configuration refused
  kNoVerdict = 3,   // a run failed, a report was not written or not SVRL,
                    // the wrong rule set, the engine did not start, no
                    // document to check at all
  kOutputError = 4,  // the verdict could not be written to standard output
};

#endif  // XSLVALIDATE_VERDICT_RESULT_STATUSES_H_
