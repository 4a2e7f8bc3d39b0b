#include "transcript/gpu_vendor.h"

#include <gtest/gtest.h>

namespace ardevo {
namespace {

TEST(GpuVendorRules, a_discrete_nvidia_or_amd_name_offers_the_gpu_and_nothing_else_does) {
  struct Case {
    const char* names;
    bool offered;
  };
  const Case cases[] = {
      {"NVIDIA GeForce RTX 3060", true},
      {"AMD Radeon RX 6700 XT", true},
      {"AMD Radeon RX6600", true},
      {"AMD Radeon RX7600M", false},  // a letter after the digits, no other marker
      {"AMD Radeon Pro W6800", true},
      {"AMD FirePro W5100", true},
      {"AMD Radeon R9 200 Series", true},
      {"AMD Radeon HD 7800 Series", true},
      {"AMD Radeon(TM) Graphics", false},
      {"AMD Radeon 780M Graphics", false},
      {"Intel(R) UHD Graphics 770", false},
      // As the Vulkan drivers of this platform name them.
      {"NVIDIA GeForce GTX 1650", true},
      {"AMD Radeon RX 7900 XTX (RADV NAVI31)", true},
      {"AMD Radeon Graphics (RADV RENOIR)", false},
      {"Intel(R) Iris(R) Xe Graphics (TGL GT2)", false},
      {"llvmpipe (LLVM 15.0.6, 256 bits)", false},
      // Case, blanks and separators.
      {"  nvidia quadro p400  ", true},
      {"amd radeon rx-580", true},        // the hyphen parts "rx" from its number
      {"AMD RADEON PRO", true},
      {"AMD Radeon  Pro", false},         // two blanks: not "radeon pro"
      {"AMD Radeon RX", true},
      {"AMD Radeon RXT 1", false},
      {"AMD Radeon R95", false},
      {"AMD HDMI Audio", false},          // "hdmi" is not the word "hd"
      {"Radeon R7 M260", true},           // Radeon without AMD in the name
      {"Matrox G200eR2 HD", false},       // "hd" counts only beside radeon or amd
      {"GeForce RTX 4090", false},        // no vendor word
      {"", false},
      // Several adapters, one a line: any one offers.
      {"Intel(R) UHD Graphics 630\nNVIDIA GeForce RTX 2070", true},
      {"Intel(R) UHD Graphics 630\r\nAMD Radeon(TM) Graphics\r\n", false},
      {"AMD Radeon(TM) Graphics\r\nAMD Radeon RX 6800\r\n", true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(names_offer_gpu(c.names), c.offered) << '"' << c.names << '"';
  }
}

}  // namespace
}  // namespace ardevo
