#include "check/relay_lookup.h"

#include "common/relay_block.h"
#include "core/environment.h"
#include "core/numbers.h"
#include "core/run_state.h"

std::string ConfigPathTried() {
  const Text<255> named = EnvironmentValue("RECVZIP");
  return named.Empty() ? std::string("Recvzip.CFG") : std::string(named.CStr());
}

bool ConfigPathNamed() {
  return !EnvironmentValue("RECVZIP").Empty();
}

int ConfigBlockNumber() {
  int16_t code = 0;
  const int32_t value = TextToNumber(EnvironmentValue("WWIV_NET"), code);
  const int16_t number = code == 0 ? Low16(value) : 0;
  return number > 0 ? number : 0;
}

std::string NetworkNumberText() {
  return EnvironmentValue("WWIV_NET").CStr();
}

bool ReadConfigBlock(ConfigBlockValues& values, std::string& error) {
  RelayBlock block;
  Joined reason;
  if (!ReadRelayBlock(block, reason)) {
    error = reason.CStr();
    return false;
  }
  values.ThisNode = block.ThisNode;
  values.NetworkName = block.NetworkName.CStr();
  values.NetworkDir = block.NetworkDir.CStr();
  values.NsvDir = block.NsvDir.CStr();
  values.MailDir = block.MailDir.CStr();
  return true;
}
