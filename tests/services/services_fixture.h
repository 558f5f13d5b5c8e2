// HostServicesTest: a factory over a fake host, with the ERROR lines it logs captured.
#pragma once

#include <gtest/gtest.h>

#include "host/host_services.h"
#include "support/fake_host_services.h"
#include "support/log_capture.h"

class HostServicesTest : public ::testing::Test {
 protected:
  FakeHostServices host;
  CHostServices services{host.Table(), host.Handle(), "inst"};
  LogCapture log{LL_ERROR};
};
