// Settling the PPD's constraints over the choices of the feature table.
//
// A constraint line forbids a pair of choices: while the first is the
// current choice of its feature, the second is unavailable (or, for a line
// that names no option, the whole feature or group is hidden and left out
// of the job). The choices depend on each other in chains, so one change
// can move a feature whose new choice forbids a third one: settling applies
// every constraint of the current choices afresh and moves choices until no
// current pair is forbidden, or tells which pair cannot be resolved.
//
// Who gives way when two current choices forbid each other: a feature of
// the PPD's installable options (the printer's hardware setup) never moves
// because of a constraint; the choice the user has just made keeps its
// value over the others; among the rest, the feature that comes earlier in
// the table keeps its value. The option store's disabled marks and the
// menus' markers and entry states are the result; nothing else is read or
// kept between two settlings, so the same choices always settle the same way
// (which is what makes stored settings give the menus' job).
#pragma once

#include <string>

namespace vprint {

struct Feature;

// What settling found. With settled false, conflict names the pair that
// could not be resolved ("*InputSlot Envelope and *Duplex DuplexTumble");
// the feature that would have had to move stays on its forbidden choice,
// marked disabled, so the job leaves it out.
struct ConstraintOutcome {
  bool settled = true;
  std::string conflict;
};

// Settles the constraints of the feature table's current menu choices.
// kept: the feature whose choice the user has just made, or null.
ConstraintOutcome SettleConstraints(const Feature* kept);

// Takes back every mark a constraint may have set: records and options
// available, every choice shown, every feature entry in place.
void ClearConstraintMarks();

// True for a feature inside the PPD's group of installable options.
bool IsInstallableFeature(const Feature& feature);

}  // namespace vprint
