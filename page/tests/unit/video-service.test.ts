import { describe, expect, it } from 'vitest';
import { embedAddress, playerOrigin, videoIdFromAddress, videoSource } from '../../modules/video-service';

describe('videoIdFromAddress', () => {
  it.each([
    ['bare id', 'dQw4w9WgXcQ', 'dQw4w9WgXcQ'],
    ['bare id with blanks around it', '  dQw4w9WgXcQ \n', 'dQw4w9WgXcQ'],
    ['watch address', 'https://www.youtube.com/watch?v=dQw4w9WgXcQ', 'dQw4w9WgXcQ'],
    ['watch address with extra parameters', 'https://www.youtube.com/watch?list=PL1&v=abcdefghijk&t=42s', 'abcdefghijk'],
    ['embed address', 'https://www.youtube.com/embed/dQw4w9WgXcQ?start=3', 'dQw4w9WgXcQ'],
    ['main domain without www', 'https://youtube.com/embed/xyz_-012345/', 'xyz_-012345'],
    ['empty v falls back to the path', 'https://m.youtube.com/shorts/short1_6789?v=', 'short1_6789'],
    ['a host that only contains the domain name', 'https://cdn.notyoutube.com/lesson.mp4', null],
    ['the domain name inside another domain', 'https://youtube.com.collector.example/watch?v=dQw4w9WgXcQ', null],
    ['watch address with a short v', 'https://www.youtube.com/watch?v=..', null],
    ['watch address without v', 'https://www.youtube.com/watch', null],
    ['an id with other characters', 'https://www.youtube.com/embed/dQw4w9WgX%3C', null],
    ['short link with a path of another shape', 'https://youtu.be/a/b', null],
    ['short link', 'https://youtu.be/dQw4w9WgXcQ?t=10', 'dQw4w9WgXcQ'],
    ['short link without a path', 'https://youtu.be/', null],
    ['main site root', 'https://www.youtube.com/', null],
    ['other host', 'https://vimeo.com/123456', null],
    ['media file', 'http://127.0.0.1:9500/media/intro.mp4', null],
    ['not an address', 'not a video', null],
    ['12 characters is not a bare id', 'dQw4w9WgXcQQ', null],
    ['empty', '   ', null],
    ['missing', undefined, null],
  ])('%s', (_name, text, id) => {
    expect(videoIdFromAddress(text)).toBe(id);
  });

  it('takes its hosts from the build settings, a loopback stand-in included', () => {
    const standIn = { embedOrigin: 'http://127.0.0.1:9500', shortLinkHost: 'short.invalid', mainDomain: '127.0.0.1:9500' };
    expect(videoIdFromAddress('http://127.0.0.1:9500/embed/dQw4w9WgXcQ', standIn)).toBe('dQw4w9WgXcQ');
    expect(videoIdFromAddress('http://127.0.0.1:9501/embed/dQw4w9WgXcQ', standIn)).toBeNull();
    expect(videoIdFromAddress('https://www.youtube.com/embed/dQw4w9WgXcQ', standIn)).toBeNull();
    expect(playerOrigin(standIn)).toBe('http://127.0.0.1:9500');
    const service = { embedOrigin: 'https://www.youtube.com', shortLinkHost: 'youtu.be', mainDomain: 'youtube.com' };
    expect(playerOrigin(service)).toBe('https://www.youtube.com');
  });

  it.each([
    ['player', 'https://youtu.be/dQw4w9WgXcQ', { kind: 'player', id: 'dQw4w9WgXcQ' }],
    ['media file on another host', 'https://cdn.notyoutube.com/lesson.mp4', { kind: 'media', url: 'https://cdn.notyoutube.com/lesson.mp4' }],
    ['media file on the cloud', 'http://127.0.0.1:9500/media/intro.webm?v=2', { kind: 'media', url: 'http://127.0.0.1:9500/media/intro.webm?v=2' }],
    ['service address without a valid id', 'https://www.youtube.com/watch?v=..', { kind: 'none' }],
    ['a page, not a media file', 'https://collector.example/page.html', { kind: 'none' }],
    ['script address', 'javascript:alert(1)//.mp4', { kind: 'none' }],
    ['relative media path', 'media/intro.mp4', { kind: 'none' }],
  ])('videoSource: %s', (_name, text, source) => {
    expect(videoSource(text)).toEqual(source);
  });

  it('builds the player address with the id escaped', () => {
    expect(embedAddress('a/b?c', 'autoplay=1')).toBe('http://127.0.0.1:9500/embed/a%2Fb%3Fc?autoplay=1'); // the local build's stand-in
  });
});
