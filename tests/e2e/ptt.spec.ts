// Push-to-talk and reception against the stand-in server, with the harness's silent engine whose
// recorder hands over a chunk every 300 ms: what the server receives of a transmission and when,
// what a second console hears of it, and which talkers the console follows.
import type { Page } from '@playwright/test';
import { expect, test, type StandIn } from './fixtures';
import { consoleOnBoard, engineCalls, eventsOfLink, playedTones, snapshot } from './harness/drive';
import { firstIndex } from './windows.mjs';

interface VoiceSent {
  data: string;
  frequency: string;
  encoding: string;
}

type Sent = { at: number; event: 'setTalking'; payload: unknown } | { at: number; event: 'voice'; payload: VoiceSent };

/** setTalking and voice events as the server received them; voice data decoded. */
async function transmission(dispatch: StandIn, link = 0): Promise<Sent[]> {
  const events = await eventsOfLink(dispatch, link);
  return events
    .filter((e) => e.event === 'setTalking' || e.event === 'voice')
    .map((e): Sent => {
      if (e.event === 'setTalking') return { at: e.at, event: 'setTalking', payload: e.payload };
      const voice = e.payload as VoiceSent;
      return { at: e.at, event: 'voice', payload: { data: Buffer.from(voice.data, 'base64').toString(), frequency: voice.frequency, encoding: voice.encoding } };
    });
}

async function voiceCount(dispatch: StandIn): Promise<number> {
  return (await transmission(dispatch)).filter((e) => e.event === 'voice').length;
}

async function talkingEnded(dispatch: StandIn) {
  const sent = await transmission(dispatch);
  const end = sent.findIndex((e) => e.event === 'setTalking' && (e.payload === false || (e.payload as { state?: boolean }).state === false));
  return end >= 0 && sent.slice(end).some((e) => e.event === 'voice');
}

test('the main push-to-talk: setTalking true, chunks on the joined channel, setTalking false 350 ms after the release with the tail still sent', async ({
  page,
  dispatch,
  openHarness,
  browser,
}) => {
  await consoleOnBoard(page, openHarness);
  // A second console on the same channel hears the transmission through the server.
  const context = await browser.newContext();
  const listener = await context.newPage();
  await consoleOnBoard(listener, openHarness, '1L-100');
  const talkerId = await page.evaluate(() => window.vp.dispatcherServerId);

  const pressedAt = await page.evaluate(() => {
    const at = Date.now();
    window.vp.startPtt();
    return at;
  });
  await expect.poll(() => voiceCount(dispatch), { timeout: 10_000 }).toBeGreaterThanOrEqual(2);
  const releasedAt = await page.evaluate(() => {
    const at = Date.now();
    window.vp.stopPtt();
    return at;
  });
  await expect.poll(() => talkingEnded(dispatch), { timeout: 10_000 }).toBe(true);

  const sent = await transmission(dispatch);
  expect(sent[0]).toMatchObject({ event: 'setTalking', payload: true });
  expect(sent[0].at).toBeGreaterThanOrEqual(pressedAt);
  const end = firstIndex(sent, (e) => e.event === 'setTalking' && e.payload === false, `setTalking false among ${JSON.stringify(sent)}`);
  expect(sent[end].at - releasedAt).toBeGreaterThanOrEqual(350);
  const voices = sent.filter((e) => e.event === 'voice');
  expect(voices.every((v) => v.payload.frequency === '154.755' && v.payload.encoding === 'opus')).toBe(true);
  // Chunks in order, none lost: some sent in the 350 ms after the release, the recorder's last one after setTalking false.
  expect(voices.map((v) => v.payload.data)).toEqual(voices.map((_, i) => `chunk-${i + 1}`));
  expect(sent.slice(1, end).some((e) => e.event === 'voice' && e.at >= releasedAt)).toBe(true);
  expect(sent.slice(end + 1).map((e) => e.event)).toEqual(['voice']);
  expect(await playedTones(page)).toEqual(['PTT', 'PTT_END']);

  // The listener follows the talker on its joined channel, plays every chunk and logs the transmission.
  await expect.poll(async () => (await engineCalls(listener, 'playAudio')).length).toBe(voices.length);
  const heard = await engineCalls(listener, 'playAudio');
  expect(heard.map((c) => [c.args[0], Buffer.from(c.args[1] as string, 'base64').toString()])).toEqual(
    voices.map((v) => [`voice_${talkerId}`, v.payload.data]),
  );
  expect(await playedTones(listener)).toEqual(['TX_START', 'TX_END']);
  const log = (await snapshot(listener)).transmissions;
  expect(log).toEqual([
    expect.objectContaining({ speakerId: String(talkerId), speakerName: '2L-319', channelName: 'Dispatch 1', zoneName: 'County', crossChannel: false }),
  ]);
  expect(log[0].endTime).toBeGreaterThan(log[0].startTime);
  await context.close();
});

test('the channel push-to-talk talks on one card while the joined channel stays', async ({ page, dispatch, openHarness }) => {
  const id = await consoleOnBoard(page, openHarness);
  await page.evaluate(() => window.vp.startChannelPtt('155.1'));
  await expect.poll(() => voiceCount(dispatch), { timeout: 10_000 }).toBeGreaterThanOrEqual(1);
  const during = await dispatch.get<{ channels: Record<string, { activeTalkers: number[] }> }>('state');
  expect(during.channels['155.1'].activeTalkers).toEqual([id]);
  await page.evaluate(() => window.vp.stopChannelPtt());
  await expect.poll(() => talkingEnded(dispatch), { timeout: 10_000 }).toBe(true);
  const sent = await transmission(dispatch);
  expect(sent[0].payload).toEqual({ state: true, frequency: '155.1' });
  expect(sent.filter((e) => e.event === 'setTalking').map((e) => e.payload)).toEqual([
    { state: true, frequency: '155.1' },
    { state: false, frequency: '155.1' },
  ]);
  expect(sent.filter((e) => e.event === 'voice').every((e) => e.payload.frequency === '155.1')).toBe(true);
  const after = await dispatch.get<{ channels: Record<string, { activeTalkers: number[]; speakers: number[] }> }>('state');
  expect(after.channels['155.1'].activeTalkers).toEqual([]);
  expect(after.channels['154.755'].speakers).toContain(id);
  expect((await snapshot(page)).currentChannel).toBe('154.755');
});

test('a push-to-talk on a channel patched with the joined one is refused with its warning', async ({ page, dispatch, openHarness }) => {
  await dispatch.control('set', { activePatches: [{ id: 'p1', label: 'Main and city', frequencies: [154.755, 453.5] }] });
  await consoleOnBoard(page, openHarness);
  await page.waitForFunction(() => window.vp.state.activePatches.length === 1);
  await page.evaluate(() => window.vp.startChannelPtt('453.5'));
  await expect.poll(() => page.evaluate(() => window.vp.toasts.map((t) => [t.title, t.type]))).toContainEqual(['Channel is patched — use main PTT', 'warning']);
  expect(await transmission(dispatch)).toEqual([]);
});

async function talk(dispatch: StandIn, serverId: number, frequency: number, state: boolean) {
  await dispatch.control('talk', { serverId, frequency, state });
}

async function followed(page: Page) {
  return page.evaluate(() => [window.vp.core.followedTalker, window.vp.core.mainChannelBusy]);
}

test('reception: the joined-channel talker is followed, a scanned one only while the console is free', async ({ page, dispatch, openHarness }) => {
  await consoleOnBoard(page, openHarness);
  await page.evaluate(() => window.vp.startScanning('155.1'));
  await page.waitForFunction(() => window.vp.state.scannedChannels.includes('155.1'));

  await talk(dispatch, 7, 154.755, true);
  await expect.poll(() => followed(page)).toEqual([7, true]);
  await talk(dispatch, 12, 155.1, true);
  await dispatch.control('voice', { serverId: 12, frequency: 155.1, data: btoa('scanned') });
  await dispatch.control('voice', { serverId: 7, frequency: 154.755, data: btoa('joined') });
  await expect.poll(async () => (await engineCalls(page, 'playAudio')).map((c) => c.args[0])).toEqual(['voice_7']);
  expect(await followed(page)).toEqual([7, true]);

  await talk(dispatch, 7, 154.755, false);
  await talk(dispatch, 12, 155.1, false);
  await expect.poll(() => followed(page)).toEqual([null, false]);
  // Free again: the scanned talker's next transmission is followed and heard.
  await talk(dispatch, 12, 155.1, true);
  await dispatch.control('voice', { serverId: 12, frequency: 155.1, data: btoa('scanned') });
  await expect.poll(async () => (await engineCalls(page, 'playAudio')).map((c) => c.args[0])).toEqual(['voice_7', 'voice_12']);
  expect(await followed(page)).toEqual([12, false]);
  expect(await playedTones(page)).toEqual(['TX_START', 'TX_END', 'TX_END', 'TX_START']);

  const log = (await snapshot(page)).transmissions.map((r) => [r.speakerName, r.channelName, r.endTime === null]);
  expect(log).toEqual([
    ['Deputy Park', 'Tac 2', true],
    ['Deputy Park', 'Tac 2', false],
    ['Officer Reyes', 'Dispatch 1', false],
  ]);
});
