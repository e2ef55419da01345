// Videos in the local build, offline: the live stream and step videos play in
// the local cloud's stand-in player, which the classroom's mute reaches, and
// the demo course's media-file step video plays from the local cloud.
import { describe, expect, it } from 'vitest';
import type { Page } from 'playwright-core';
import { cspViolations } from '../support/browser';
import { ARTIFACTS, useBrowserStage } from '../support/browser-stage';
import { signInByMail } from '../support/sign-in';
import { PAGE_ORIGIN } from '../support/services';

// No course in the data: the cloud seeds its demo material.
const stage = useBrowserStage({ documents: {} });

async function signedIn(): Promise<Page> {
  const page = await (await stage.newContext()).newPage();
  await signInByMail(page, 'student@tavrel.test');
  return page;
}

describe('video stand-in', () => {
  it('the stream layout shows the moving stand-in, and the classroom mutes it', async () => {
    await stage.cloud.admin('/admin/live', { courseId: 'python-live', lessonIndex: 0, stepIndex: 0 });
    const page = await signedIn();
    await page.evaluate(() => {
      history.pushState(null, '', '/courses/python-live/live');
      dispatchEvent(new PopStateEvent('popstate'));
    });
    await page.getByTestId('live-badge').waitFor();
    await page.locator('[data-layout="vibe_coding"]').click();

    const player = page.frameLocator('[data-testid=stream-player]');
    await expect(player.getByTestId('video-id').innerText()).resolves.toBe('M7lc1UVf-VE');
    // The clock runs: the picture is drawn frame after frame.
    const clock = () => player.getByTestId('clock').innerText();
    const first = await clock();
    await expect.poll(clock, { timeout: 15000 }).not.toBe(first);
    const soundShown = () => player.getByTestId('sound').innerText();
    // The classroom tells the player its slider's volume once it has loaded.
    await expect.poll(soundShown, { timeout: 10000 }).toBe('Sound on · volume 80');
    await page.screenshot({ path: `${ARTIFACTS}stream-stand-in.png` });

    // The volume bar shows when the pointer is over the player.
    await page.getByTestId('stream-player').hover({ force: true });
    await page.getByRole('button', { name: 'Mute' }).click();
    await expect.poll(soundShown, { timeout: 10000 }).toBe('Muted · volume 80');
    await page.getByRole('button', { name: 'Unmute' }).click();
    await expect.poll(soundShown, { timeout: 10000 }).toBe('Sound on · volume 80');
    await page.getByRole('slider').fill('30');
    await expect.poll(soundShown, { timeout: 10000 }).toBe('Sound on · volume 30');
    expect(await cspViolations(page)).toEqual([]);
    await stage.cloud.admin('/admin/end', { courseId: 'python-live' });
  });

  it("the demo course's media-file step video plays", async () => {
    const page = await signedIn();
    await page.goto(`${PAGE_ORIGIN}/courses/web-basics/learn`);
    await page.getByTestId('step-card').waitFor();
    // The first step's video is the stand-in player; the second's is the media file.
    const firstVideo = page.frameLocator('[data-testid=step-video] iframe');
    await firstVideo.getByTestId('video-id').waitFor();
    await page.getByTestId('step-strip').getByRole('button').nth(1).click();

    const video = page.getByTestId('step-video').locator('video');
    await expect(video.getAttribute('src')).resolves.toBe('http://127.0.0.1:9500/media/demo-step.webm');
    await expect
      .poll(() => video.evaluate((v: HTMLVideoElement) => (v.error ? `error ${v.error.code}` : v.currentTime > 1)), { timeout: 20000 })
      .toBe(true);
    expect(await video.evaluate((v: HTMLVideoElement) => [v.videoWidth, v.videoHeight])).toEqual([320, 180]);
    await page.screenshot({ path: `${ARTIFACTS}media-step-video.png` });
    expect(await cspViolations(page)).toEqual([]);
  });
});
