#pragma once
// The dialogue's texts as the tests expect to see them, written out once for the
// unit tests (on the scripted console) and the end-to-end runs (on the screen).
// They are stated here on their own, not taken from the program, so a changed
// word in the program fails the tests.

#include <string>

namespace dialogue {

// ==== Questions ====
inline const std::string menu_question = "Please enter your choice.";
inline const std::string total_question = "Please give the total number of pages your Bible has.";
inline const std::string old_question = "Please give the total number of pages in your Old Testament.";
inline const std::string new_question = "Please give the total number of pages in your New Testament.";
inline const std::string prompt = "> ";

// ==== Wrong answers: what is wrong, then the prompt to try again ====
inline const std::string invalid = "That is an invalid input.";
inline const std::string too_small = "*The number you gave is too small*.";
inline const std::string too_large = "*The number you have picked is too large!*";
inline const std::string sum_too_large = "The two counts together may not exceed 32767 pages.";
// Said after sum_too_large, before the prompt: the Old Testament count stands.
inline const std::string new_testament_again = "Please give the number of pages in your New Testament again.";
// An Old Testament of all 32767 pages would leave the New Testament none.
inline const std::string old_testament_too_large =
    "The Old Testament may not exceed 32766 pages: the New Testament needs one.";
inline const std::string try_again = "Try a correct number   > ";
inline const std::string pick_again = "Be reasonable, pick one of the answers displayed  > ";

// ==== The end ====
inline const std::string closing_line = "Your file is complete!  Closing Program.";
inline const std::string input_ended = "Input ended before the question was answered; no plan was written.";

// As the console receives them: every line ends in CR LF, an empty line stands
// before each question and each complaint, and a prompt waits on its own line.
inline std::string asked(const std::string& question) { return "\r\n" + question + "\r\n" + prompt; }
inline std::string complaint(const std::string& why, const std::string& again = try_again) {
  return "\r\n" + why + "\r\n" + again;
}

}  // namespace dialogue
