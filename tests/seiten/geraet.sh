#!/usr/bin/env bash
# One device's page tests in Debian's headless chromium against the page
# harness (QIV_SEITENHARNESS), with the browser driver the page tests install
# from the npm registry. Arguments: the device's test folder, then its test
# files (seite.test.mjs when none are named).
set -euo pipefail
hier="$(cd "$(dirname "$0")" && pwd)"
cd "$1"
shift
if ! command -v chromium >/dev/null; then
  echo "chromium not installed (tools/setup.sh installs it)" >&2
  exit 1
fi
if [ -z "${QIV_SEITENHARNESS:-}" ] || [ ! -x "$QIV_SEITENHARNESS" ]; then
  echo "QIV_SEITENHARNESS must name the built page harness" >&2
  exit 1
fi
export PLAYWRIGHT_SKIP_BROWSER_DOWNLOAD=1
# A device keeps what it remembers under the private home the test gives it.
unset XDG_CONFIG_HOME
bash "$hier/module.sh"
[ $# -gt 0 ] || set -- seite.test.mjs
exec node --test --test-concurrency=1 "$@"
