// `qelozy-bench convert`: measures RGB565 conversion of 320x240 frames against libswscale in the
// same run and prints, as its last line, {"ns_per_pixel": X, "swscale_ns_per_pixel": Y} (Y is -1
// when the build has no libswscale). Returns the process exit code.
#pragma once

int RunConvertBenchmark();
