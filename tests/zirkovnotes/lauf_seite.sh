#!/usr/bin/env bash
# The Zirkov Notes editor in the host page in Debian's headless chromium against the page harness
# (QIV_SEITENHARNESS), with the browser driver the page tests install from the
# npm registry.
set -euo pipefail
cd "$(dirname "$0")"
if ! command -v chromium >/dev/null; then
  echo "chromium not installed (tools/setup.sh installs it)" >&2
  exit 1
fi
if [ -z "${QIV_SEITENHARNESS:-}" ] || [ ! -x "$QIV_SEITENHARNESS" ]; then
  echo "QIV_SEITENHARNESS must name the built page harness" >&2
  exit 1
fi
export PLAYWRIGHT_SKIP_BROWSER_DOWNLOAD=1
bash ../seiten/module.sh
exec node --test --test-concurrency=1 seite.test.mjs
