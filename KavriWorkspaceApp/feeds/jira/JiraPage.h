#pragma once

#include "feeds/PageInfo.h"

// The Jira Board page of the bar.
namespace JiraPage {

PageInfo info();

} // namespace JiraPage
