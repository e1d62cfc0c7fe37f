// quorvel2's English texts (its program and engine packs from the test program's resources)
// as the current language of a fresh language store; Language::deleteInstance ends it.
#pragma once

void selectEnglishTexts();
