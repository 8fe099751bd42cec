probeWhenLaidOut(() => probeReport('ready', { width: innerWidth }));
