// The measurements of the chosen star among those an observations file holds.
#include <gtest/gtest.h>

#include <string>

#include "app/sources/observations_file.h"

namespace {

// The measurements drawn are those the rule of every command takes: from a
// file with names, the chosen star's alone, even when it is the only star.
TEST(ObservationsOfStar, TheRowsOfTheChosenStarEvenFromAFileOfOne) {
  ObservationsRead read;
  read.has_names = true;
  for (const char* name : {"Sirius", " sirius "}) {
    Observation o;
    o.name = name;
    read.observations.push_back(o);
  }
  StarRule procyon, sirius;
  procyon.AddName("Procyon");
  sirius.AddName("SIRIUS");
  std::string note;
  EXPECT_EQ(ObservationsOfStar(read, sirius, note).size(), 2u);
  EXPECT_EQ(note, "");
  EXPECT_EQ(ObservationsOfStar(read, procyon, note).size(), 0u);
  EXPECT_EQ(note, "no measurements of 'Procyon' among the 1 star of the observations ('Sirius'); none taken");
  EXPECT_EQ(ObservationsOfStar(read, StarRule(), note).size(), 2u) << "no star chosen: all";
  read.has_names = false;
  EXPECT_EQ(ObservationsOfStar(read, procyon, note).size(), 2u) << "no name column: all";
  EXPECT_EQ(note, "");
}

}  // namespace
