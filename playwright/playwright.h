#pragma once
// Our client of the Playwright driver: include this for the whole API.
//
//     auto driver = Driver::start();                       // node <node_modules>/playwright-core/cli.js run-driver
//     auto browser = driver->chromium()->launch({.executable_path = "/usr/bin/chromium"});
//     auto page = browser->new_context()->new_page();
//     page->goto_url("https://example.test/");
//     page->locator("#submit").click({.timeout_ms = 5000});
//
// Every call blocks with a time-out (CallOptions), can be aborted from another thread
// (AbortSignal) and throws TimeoutError, TargetClosedError (DriverClosedError when the driver is
// gone), AbortError or Error. Event listeners run on the client's reader thread.

#include "playwright/browser.h"
#include "playwright/connection.h"
#include "playwright/errors.h"
#include "playwright/locator.h"
#include "playwright/page.h"
#include "playwright/serialization.h"
#include "playwright/signal.h"
