// vpoptions: shows a PPD file as the suite's option store sees it, for
// administrators. The PPD file is read by the front end's parser and is not
// trusted; nothing in it is run or written anywhere.
#pragma once

#include <cstdio>

namespace vprint {

// One line per PickOne or Boolean feature, depth-first through the groups in
// file order: "Keyword/Label: choice1 *choice2 choice3", the default marked.
void PrintPpdFeatures(FILE* out);
// One line per stored constraint, in file order:
// "*Keyword1 Option1 *Keyword2 Option2", leaving out options not named.
void PrintPpdConstraints(FILE* out);

// The whole program: vpoptions [-c] FILE.ppd. Parser warnings go to the
// error stream. Returns 0, or 1 for a usage error or a PPD file that cannot
// be opened or is rejected (its message on the error stream).
int VpoptionsMain(int argc, char** argv);

}  // namespace vprint
