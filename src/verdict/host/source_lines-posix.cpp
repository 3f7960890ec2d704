/*
 * The POSIX build's answer: its engine keeps line and column numbers.
 */
#include "verdict/host/source_lines.h"

bool engineGivesSourceLines() { return true; }
