// The back-end app handle, from the web configuration; every client is made from it.
import * as appSdk from 'firebase/app';
import { initializeApp, type FirebaseApp } from 'firebase/app';
import { webConfig } from './config';

export const app = initializeApp(webConfig);

// The SDKs' usage reports ("heartbeats"), replaced by a service that keeps and
// sends none. The stock one keeps them in IndexedDB, and every request a
// client makes waits for that store to open and be read first: auth's account
// lookup left about 100 ms after the page's own first requests for it. The
// reports are only the SDKs' usage statistics; no check of the service reads
// them. Put in before any client is made, since each takes the service then.
// The app's component registry is outside the SDK's published types; should a
// release drop it, the stock service stays (slower, nothing else changes).
const noHeartbeats = {
  name: 'heartbeat',
  type: 'PRIVATE',
  instantiationMode: 'LAZY',
  multipleInstances: false,
  serviceProps: {},
  onInstanceCreated: null,
  instanceFactory: () => ({
    triggerHeartbeat: async () => {},
    getHeartbeatsHeader: async () => '',
  }),
};
const registry = appSdk as unknown as {
  _addOrOverwriteComponent?: (app: FirebaseApp, component: typeof noHeartbeats) => void;
};
registry._addOrOverwriteComponent?.(app, noHeartbeats);
