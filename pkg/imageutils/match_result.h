// What a template search returns.
#pragma once

#include <vector>

#include "pkg/types/value.h"

namespace imageutils {

struct MatchResult {
  // One rectangle per accepted cell of the score map, rows from the top and
  // left to right within a row; Min is the cell, Max lies one template size
  // beyond it. Neighbouring cells around one object each give their own.
  std::vector<types::Rectangle> Matches;
  // The highest accepted score; 0 when nothing was accepted.
  float MaxScore = 0;
  // Scores[i] is the score of Matches[i]: the object search stores a score
  // per detected object, which MaxScore alone cannot give.
  std::vector<float> Scores;
};

}  // namespace imageutils
