# Sourced by the run and test scripts. The web engine refuses to start as
# root with its sandbox on; only then is the sandbox turned off.
if [ "$(id -u)" -eq 0 ]; then
  export QTWEBENGINE_DISABLE_SANDBOX=1
fi
