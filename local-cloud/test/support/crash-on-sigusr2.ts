// Loaded before the server by the data-file test: SIGUSR2 raises an error that
// nothing catches, the way a bug in a timer or a socket callback would.
process.on('SIGUSR2', () => {
  throw new Error('injected fault');
});
