# Sourced by the end-to-end scripts that run Windows programs under Wine:
# takes the prefix from KX_WINEPREFIX (a 64-bit prefix; scripts/test.sh and
# scripts/dev-test.sh make one per build folder) and creates it on first use,
# keeps Wine quiet and without its .NET and HTML components, and runs in UTC.
# Gives $wine (the 64-bit loader) and winpath (a Linux path as Wine's drive
# Z: shows it). Needs an X display (the callers run under xvfb-run).
: "${KX_WINEPREFIX:?KX_WINEPREFIX must name the Wine prefix}"
export WINEPREFIX=$KX_WINEPREFIX WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=" TZ=UTC
wine=/usr/lib/wine/wine64
[[ -d $WINEPREFIX ]] || { $wine wineboot -i >/dev/null 2>&1; /usr/lib/wine/wineserver64 -w; }
winpath() { printf 'Z:%s' "$1" | tr / '\\'; }
