import { beforeEach, expect, test } from 'vitest';
import { setDispatchState } from '../state';
import { installFakePorts } from '../testing/fakePorts';
import { serverAssetUrl } from './http';

beforeEach(() => {
  installFakePorts();
});

test.each([
  ['under the desktop endpoint', true, 'http://10.0.0.9:30120', 'client/radios', 'http://10.0.0.9:30120/client/radios'],
  ['one trailing slash of the endpoint is dropped', true, 'http://10.0.0.9:30120/', 'radio/imbe_vocoder.wasm', 'http://10.0.0.9:30120/radio/imbe_vocoder.wasm'],
  ['only one', true, 'http://10.0.0.9:30120//', 'client/radios', 'http://10.0.0.9:30120//client/radios'],
  ['a path in the endpoint stays', true, 'https://fivem.example/dispatch', 'client/radios/default/sounds', 'https://fivem.example/dispatch/client/radios/default/sounds'],
  ['no endpoint yet: the page origin', true, '', 'client/radios', '/client/radios'],
  ['in a browser: the page origin', false, 'http://10.0.0.9:30120', 'client/radios', '/client/radios'],
])('server asset URL %s', (_, isDesktopApp, desktopEndpoint, path, url) => {
  setDispatchState({ isDesktopApp, desktopEndpoint });
  expect(serverAssetUrl(path)).toBe(url);
});
