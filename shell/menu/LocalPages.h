// The documents the shell writes into the page view itself: the black blank page, the buffering
// page with its live progress line, and the terms of service.
#pragma once

#include <string>

std::string BlankPage();
// The buffering picture from the images folder (a folder path ending in '/') over a progress
// line that BufferingProgressScript updates.
std::string BufferingPage(const std::string& imagesFolder);
// Sets the progress line of the buffering page; `percent` is kept within 0..100.
std::string BufferingProgressScript(const std::string& stage, int percent);
// The progress line's text, e.g. "Buffering 40%".
std::string BufferingProgressText(const std::string& stage, int percent);
// The terms of service as compiled into the program; empty when missing.
std::string TermsOfServicePage();

// A local path as a file:// address, every byte outside the unreserved set and '/' escaped.
std::string FileAddress(const std::string& path);
