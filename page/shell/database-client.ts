// The Realtime Database client. Created when the relay sign-in or a module
// that follows live sessions first needs it, not at start: the sign-in view
// needs only auth.
import { connectDatabaseEmulator, forceWebSockets, getDatabase, goOnline } from 'firebase/database';
import { app } from './firebase-app';
import { localCloudOrigin } from './config';

if (localCloudOrigin) {
  // The local cloud speaks WebSockets only; never fall back to long-polling.
  forceWebSockets();
}
export const database = getDatabase(app);

if (localCloudOrigin) {
  const { hostname, port } = new URL(localCloudOrigin);
  connectDatabaseEmulator(database, hostname, Number(port));
}

/**
 * Starts the connection now instead of at the first listen. The SDK opens the
 * socket once auth has restored the account (it needs the account's token),
 * so the socket's handshake overlaps the access check and the course read,
 * and the live marks' listens go out as soon as the course list has them.
 */
export function openDatabaseConnection(): void {
  goOnline(database);
}
