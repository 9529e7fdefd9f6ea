#!/usr/bin/env bash
# Browser page tests: node modules from the registry when missing, Debian's chromium.
set -euo pipefail
cd "$(dirname "$0")"
if ! command -v chromium >/dev/null; then
  echo "chromium not installed (tools/setup.sh installs it)" >&2
  exit 1
fi
bash ./module.sh
export PLAYWRIGHT_SKIP_BROWSER_DOWNLOAD=1
exec node --test --test-concurrency=1 buehne.test.mjs host.test.mjs werkzeug.test.mjs
